#pragma once
// Registers the phrase classes ("KxPhrase", "KxRWBassPhrase", "KxRFillPhrase",
// "KxPhraseContainer") with the shared archive registry, after the model's
// classes, and installs the phrase library's services for the model (the
// catalog, the opening of phrase files as sentences and the writing of
// phrase files from the editor). Called once at start-up and by tests;
// further calls do nothing.
void registerPhraseArchiveClasses();

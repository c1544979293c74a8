#pragma once
// Registers the phrase classes ("KxPhrase", "KxRWBassPhrase", "KxRFillPhrase",
// "KxPhraseContainer") with the shared archive registry, after the model's
// classes, and installs the phrase library's services for the model (the
// catalog and the opening of phrase files as sentences). Called once at
// start-up and by tests; further calls do nothing.
void registerPhraseArchiveClasses();

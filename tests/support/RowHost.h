#pragma once
// What a row asks of its editor, for tests that drive rows without one: the
// shown sentence at magnification 1, quantised to eighths.

#include "model/KxSentenceProtocol.h"
#include "views/KxSentenceEditorInterface.h"

class RowHost : public KxSentenceEditorInterface {
public:
    double magnification() const override { return 1.0; }
    KxSentenceProtocol* selectedSentence() const override { return shown; }
    int quantiseValue() const override { return 240; }
    void instrumentSetting() override {}
    KxSentenceProtocol* shown = nullptr;
};

#pragma once
// The program-change sheet: a program and the two bank-select bytes to put
// in as a mark at the focused row's selected beat.

#include "editor/KxSheet.h"

class QLineEdit;

class KxChangeProgSheet : public KxSheet {
public:
    explicit KxChangeProgSheet(QWidget* window);

    // Every field starts at 0.
    void initChangeProgSheet();
    std::optional<int> program() const { return intValue(o_changeProg_no); }
    std::optional<int> bank00() const { return intValue(o_changeProg_b00); }
    std::optional<int> bank32() const { return intValue(o_changeProg_b32); }

    QLineEdit* o_changeProg_no = nullptr;
    QLineEdit* o_changeProg_b00 = nullptr;
    QLineEdit* o_changeProg_b32 = nullptr;

protected:
    // Each value is a MIDI data byte, 0 to 127.
    bool validate() const override;
};

#pragma once
// A settings sheet of the sentence editor: a window-modal dialog on the
// editor's window with OK and Cancel. OK asks the sheet to check its input:
// refused input sounds the beep and leaves the sheet open; accepted input
// ends it with code 1, Cancel with code 0. The editor changes the model only
// in its handler of finished(1), so a cancelled sheet changes nothing.
//
// A sheet keeps nothing between runs: the editor fills it each time it opens.

#include <QDialog>
#include <optional>

class QDialogButtonBox;
class QLineEdit;
class QVBoxLayout;

class KxSheet : public QDialog {
public:
    explicit KxSheet(QWidget* window, const QString& title);

    // Runs the sheet on its window; the result arrives through finished().
    void begin();
    // What OK and Cancel do.
    void ok();
    void cancel() { done(0); }

    QDialogButtonBox* buttons() const { return _buttons; }

    // An integer field's value, or nullopt when it holds no integer.
    static std::optional<int> intValue(const QLineEdit* field);

    // The user's language for the sheets' texts.
    static QString localized(const char* text);

protected:
    // Whether the input may be applied.
    virtual bool validate() const { return true; }
    // The area above the buttons for the sheet's controls.
    QVBoxLayout* body() const { return _body; }

private:
    QVBoxLayout* _body = nullptr;
    QDialogButtonBox* _buttons = nullptr;
};

#pragma once
// A small document and a driver for the modal dialogs that the document
// controller runs, for the shell's tests.

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/KxDocumentBase.h"
#include "app/KxDocumentController.h"
#include "app/KxDocumentTypes.h"
#include "tests/support/KxPlaceholderWindowController.h"

// Lines of text behind "FAKE\n"; reads the native type and, as an import,
// Standard MIDI Files of the same form.
class FakeDocument : public KxDocumentBase {
public:
    std::vector<std::string> lines;
    std::string failDataWith;  // when set, dataOfType fails with it

    bool readFromData(const Bytes& data, const std::string& typeName, std::string& error) override {
        std::string text(data.begin(), data.end());
        if (typeName != KxDocumentTypes::kNativeType && typeName != KxDocumentTypes::kSMFType) {
            error = "Not a type this document reads.";
            return false;
        }
        if (text.rfind("FAKE\n", 0) != 0) {
            error = "The file is not a song.";
            return false;
        }
        std::vector<std::string> read;
        std::size_t pos = 5;
        while (pos < text.size()) {
            auto nl = text.find('\n', pos);
            if (nl == std::string::npos) nl = text.size();
            read.push_back(text.substr(pos, nl - pos));
            pos = nl + 1;
        }
        lines = read;
        return true;
    }

    bool dataOfType(const std::string&, Bytes& data, std::string& error) override {
        if (!failDataWith.empty()) {
            error = failDataWith;
            return false;
        }
        std::string text = "FAKE\n";
        for (const auto& l : lines) text += l + "\n";
        data.assign(text.begin(), text.end());
        return true;
    }

    void didWriteType(const std::string& typeName) override {
        if (typeName == KxDocumentTypes::kNativeType) undoManager()->removeAllActions();
    }

    void makeWindowControllers() override { addWindowController(std::make_shared<KxPlaceholderWindowController>()); }

    // An undoable edit, as one user action.
    void addLine(const std::string& line) {
        undoManager()->registerUndo(this, [this] { removeLast(); });
        lines.push_back(line);
        undoManager()->setActionName("Add Line");
        undoManager()->endUserAction();
    }

private:
    void removeLast() {
        std::string last = lines.back();
        undoManager()->registerUndo(this, [this, last] { addLine(last); });
        lines.pop_back();
    }
};

// Answers the modal dialogs that appear, in order, with the handlers queued
// before; a dialog nobody expected is recorded and rejected, so a test never
// hangs on one.
class ModalDriver {
public:
    using Handler = std::function<void(QDialog*)>;

    ModalDriver() {
        _timer.setInterval(5);
        QObject::connect(&_timer, &QTimer::timeout, [this] { poll(); });
        _timer.start();
    }

    void expect(Handler handler) { _handlers.push_back(std::move(handler)); }

    // A message box: remembers its texts and clicks the button with that text.
    void expectMessage(const QString& button, QString* text = nullptr) {
        expect([button, text](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (!box) {
                dialog->reject();
                return;
            }
            if (text) *text = box->text() + "\n" + box->informativeText();
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove('&') == button) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    return;
                }
            box->reject();
        });
    }

    // A file dialog: puts the path into its name field and presses Return.
    void expectFile(const QString& path) {
        expect([path](QDialog* dialog) {
            auto* fd = qobject_cast<QFileDialog*>(dialog);
            auto* edit = fd ? fd->findChild<QLineEdit*>("fileNameEdit") : nullptr;
            if (!edit) {
                dialog->reject();
                return;
            }
            // Set whole rather than typed, so that no completion pop-up takes the Return.
            edit->setText(path);
            QTest::keyClick(edit, Qt::Key_Return);
        });
    }

    bool allAnswered() const { return _handlers.empty(); }
    const QStringList& unexpected() const { return _unexpected; }

private:
    void poll() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == _handled) return;
        _handled = dialog;
        if (_handlers.empty()) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            _unexpected << (box ? box->text() : dialog->windowTitle());
            dialog->reject();
            return;
        }
        Handler h = std::move(_handlers.front());
        _handlers.pop_front();
        h(dialog);
    }

    QTimer _timer;
    std::deque<Handler> _handlers;
    QStringList _unexpected;
    QPointer<QDialog> _handled;
};

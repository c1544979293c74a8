#pragma once
// The title strip at the top of each printed page: "document : sentence" and
// the page label "page-%2d".

#include <QRectF>
#include <string>

class KxSentenceEditorInterface;
class YUpPainter;

class KxPrintTitle {
public:
    static constexpr double kHeight = 60;

    void setSentenceEditor(KxSentenceEditorInterface* editor) { _sentenceEditor = editor; }
    void setDocumentName(std::string name) { _documentName = std::move(name); }
    // The strip's rectangle r in its own y-up coordinates, for page `page`.
    void drawRect(YUpPainter& painter, const QRectF& r, int page) const;

private:
    KxSentenceEditorInterface* _sentenceEditor = nullptr;
    std::string _documentName;
};

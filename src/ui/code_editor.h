#pragma once
// A plain-text editor for scripts: monospace, line numbers in a margin, undo, and one line that
// can be marked (the line the engine's error names).
#include <QPlainTextEdit>

namespace enc {

class CodeEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CodeEditor(QWidget* parent = nullptr);

    // Marks LINE (1-based) and moves the cursor there; 0 clears the mark.
    void markLine(int line);
    int markedLine() const { return marked_; }
    int lineNumberAreaWidth() const;
    void paintLineNumbers(QPaintEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateMargin();
    void updateArea(const QRect& rect, int dy);
    void showMark();

    QWidget* numbers_;
    int marked_ = 0;
};

}  // namespace enc

#pragma once
// A label whose minimum width does not grow with its text: captions, ribbon cells and status
// lines use it so that no text forces a minimum width on the dock that shows it. When the
// label is narrower than its text, the text is drawn cut at the right with an ellipsis and
// the whole text shows as a tooltip. text() is always the whole text.
#include <QLabel>

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    // The largest minimum width the label ever asks for, pixels.
    static constexpr int MIN_WIDTH = 24;

    // Plain text by default: these labels show server values and error texts.
    explicit ElidedLabel(QWidget* parent = nullptr);
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    // The plain label's, with the width lowered to at most MIN_WIDTH. The preferred size
    // stays the whole text's.
    QSize minimumSizeHint() const override;
    // Whether the text, elided to the contents rectangle, is cut.
    bool is_elided() const;
    // The text as it is drawn at the current width.
    QString shown_text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

// Tooltip text that shows `text` literally, also when it looks like markup.
QString plain_tooltip_text(const QString& text);

#pragma once

#include <QScrollBar>

// A vertical scroll bar that marks where the caret's row lies in the whole
// text, so the row can be found again after scrolling away from it.
class CaretMarkScrollBar final : public QScrollBar
{
    Q_OBJECT

public:
    explicit CaretMarkScrollBar(QWidget* parent = nullptr);

    // The caret row's place as a fraction of the text's height (0 at the
    // top, 1 at the bottom); a negative value removes the mark.
    void setMark(double fraction);
    double mark() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction = -1.0;
};

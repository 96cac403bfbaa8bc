#pragma once

#include <QWidget>

class QLabel;
class QListWidget;

// The birthday window: today's birthday lines under a banner, on top of
// every other window. It has no behaviour of its own; the main window fills
// and shows it.
class TForm4 final : public QWidget
{
    Q_OBJECT

public:
    explicit TForm4(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QListWidget* ListBox1 = nullptr;
};

extern TForm4* Form4;

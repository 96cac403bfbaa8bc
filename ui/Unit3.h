#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The info dialog: what the program does, how to use it, and the one sort
// command.
class TForm3 final : public QDialog
{
    Q_OBJECT

public:
    explicit TForm3(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* Button1 = nullptr;

    void FormCreate();
    void Button1Click();
};

extern TForm3* Form3;

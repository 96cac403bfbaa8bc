#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class SortTarget;

// The info dialog: what the program does, how to use it, and the one sort
// command, which sorts `target`.
class TForm3 final : public QDialog
{
    Q_OBJECT

public:
    explicit TForm3(SortTarget* target, QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* Button1 = nullptr;

    void FormCreate();
    void Button1Click();

private:
    SortTarget* m_target;
};

extern TForm3* Form3;

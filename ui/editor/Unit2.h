#pragma once

#include <QDialog>
#include <QString>

class EditTarget;
class QAction;
class QMenu;
class QPushButton;
class QStatusBar;
class QsciLexerJava;
class SynEdit;

// The editor dialog "Bearbeiten": a larger, syntax-coloured editor for the
// last selected grid cell. Every change goes straight into the cell.
class TForm2 final : public QDialog
{
    Q_OBJECT

public:
    explicit TForm2(EditTarget* target, QWidget* parent = nullptr);

    // The editor's whole text; setting it always writes it back once.
    void setEditorText(const QString& text);
    QString editorText() const;

    SynEdit* SynEdit1 = nullptr;
    QsciLexerJava* SynJavaSyn1 = nullptr;
    QPushButton* Button1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Ausschneiden1 = nullptr;
    QAction* Kopieren1 = nullptr;
    QAction* Einfgen1 = nullptr;
    QAction* Wichtig1 = nullptr;
    QAction* Kommentar1 = nullptr;

    void FormCreate();
    void FormShow();
    void Button1Click();
    void SynEdit1Change();
    void Ausschneiden1Click();
    void Kopieren1Click();
    void Einfgen1Click();
    void Wichtig1Click();
    void Kommentar1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setupEditor();
    void setupLexer();
    void setupMenu();

    EditTarget* m_target;
};

extern TForm2* Form2;

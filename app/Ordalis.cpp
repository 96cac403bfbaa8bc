#include "ErrorBox.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "VisualStyle.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QSessionManager>
#include <QTranslator>

#include <memory>

namespace {

// The user interface is German whatever the system's language; Qt's own
// texts (edit box menus, standard buttons) come from its German catalogues.
void installGermanTranslations(QApplication& app)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : {"qtbase_de", "qscintilla_de"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(catalogue), folder))
            QApplication::installTranslator(translator);
        else
            delete translator;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ordalis"));
    installGermanTranslations(app);
    VisualStyle::apply(app, QStringLiteral("Tamru3"));

    const QString addressFile =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Ordalis.tamru"));
    auto form1 = std::make_unique<TForm1>(addressFile);
    Form2 = new TForm2(form1.get(), form1.get());
    Form3 = new TForm3(form1.get());
    Form4 = new TForm4(form1.get());
    Form4->setAttribute(Qt::WA_QuitOnClose, false);

    // Logging off or shutting down asks the same question as closing the
    // window; "Abbrechen" refuses to end the session.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [&form1](QSessionManager& manager) {
                         if (!manager.allowsInteraction())
                             return;
                         const bool approved = form1->approveClose();
                         manager.release();
                         if (!approved)
                             manager.cancel();
                     });

    form1->show();
    return app.exec();
}

#pragma once
// The print dialog as a user meets it: the one shown, and "Print to File (PDF)" into a path.
#include "Toolkit/WaitFor.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QString>

// The print dialog shown, once it is; null when none came within the time.
inline QPrintDialog* shownPrintDialog(int ms)
{
    QPrintDialog* dialog = nullptr;
    waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QPrintDialog*>(w); d && d->isVisible())
                dialog = d;
        return dialog != nullptr;
    }, ms);
    return dialog;
}

// Chooses printing into the file; false when the dialog has no file name field.
inline bool printIntoFile(QPrintDialog& dialog, const QString& path)
{
    if (auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"))) {
        const int pdf = printers->findText(QStringLiteral("Print to File (PDF)"));
        if (pdf >= 0)
            printers->setCurrentIndex(pdf);
    }
    auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    if (!file)
        return false;
    file->setText(path);
    return true;
}

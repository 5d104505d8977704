#pragma once
// The list of the cover page, form and graphic chooser: file names, one column 240 points wide, each
// row with the picture-file symbol of the toolbar sheet before it.
#include "Client/CustomControls/BaseTableView.h"

#include <QStringList>

class CGraphicsList : public CBaseTableView
{
    Q_OBJECT
public:
    static inline const QString kColumn = QStringLiteral("GRAPHICS:description");
    static constexpr int kColumnWidth = 240;
    static constexpr uint32_t kRowImage = 73;

    explicit CGraphicsList(QWidget* parent = nullptr);

    // The file name of a row; empty outside the list.
    QString fileNameAt(int row) const;

protected:
    void initializeList() override;
};

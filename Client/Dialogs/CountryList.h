#pragma once
// The list of the country dialog: the server's countries with their international dialling codes, in
// two columns, the name (240 points) and the code (100 points).
#include "Client/CustomControls/BaseTableView.h"
#include "QVAPI/account/ApiCountryCodes.h"

#include <memory>
#include <vector>

Q_DECLARE_METATYPE(std::shared_ptr<CApiCountryCode>)

class CCountryList : public CBaseTableView
{
    Q_OBJECT
public:
    static inline const QString kNameColumn = QStringLiteral("COUNTRY:name");
    static inline const QString kCodeColumn = QStringLiteral("COUNTRY:code");
    static constexpr int kNameColumnWidth = 240;
    static constexpr int kCodeColumnWidth = 100;

    explicit CCountryList(QWidget* parent = nullptr);

    // Appends the entries in their order.
    void addCountries(const std::vector<std::shared_ptr<CApiCountryCode>>& countries);
    // The text a cell shows: the name, the code, or nothing for another column.
    static QString cellText(const CApiCountryCode& country, const QString& column);

protected:
    void initializeList() override;
};

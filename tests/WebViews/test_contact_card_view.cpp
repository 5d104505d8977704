// The contact card in its web view: the card shows, its own script (and nothing of the page) binds
// the entries, and a click on an entry becomes the link action of its scheme.
#include "Client/WebViews/ContactCardView.h"
#include "Client/WebViews/SafeWebPage.h"

#include "QVAPI/items/ApiAddressItem.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(ContactCardView, EntriesCallThroughTheProgramsScript)
{
    auto item = std::make_shared<CApiAddressItem>(nullptr, nullptr);
    item->setDisplayName(QStringLiteral("Carla Ruiz <CEO>"));
    item->setCompany(QStringLiteral("Ruiz & Partner"));
    item->setPhoneOffice(QStringLiteral("+49 30 1"));
    item->setPhoneMobile(QStringLiteral("0171 2"));
    item->setEMail(QStringLiteral("carla@ruiz.example"));
    item->setStreet(QStringLiteral("Hauptstr. 1"));
    item->setZipCode(QStringLiteral("10115"));
    item->setCity(QStringLiteral("Berlin"));

    CContentDisplayAddress display;
    display.resize(420, 520);
    display.show();
    QSignalSpy shown(display.webView(), &CPreviewWebView::cardShown);
    QSignalSpy links(display.webView(), &CPreviewWebView::linkActivated);
    display.loadAddress(item.get());
    ASSERT_TRUE(shown.wait(30000));
    EXPECT_TRUE(shown.takeFirst().at(0).toBool());

    std::optional<QVariant> text;
    display.webView()->safePage()->runOwnScript(QStringLiteral("document.querySelector('td.name').textContent"),
                                                [&](const QVariant& v) { text = v; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return text.has_value(); }, 10000));
    EXPECT_EQ(text->toString(), QStringLiteral("Carla Ruiz <CEO>"));

    // A real click on the second entry: the engine follows no link of these schemes without a gesture.
    std::optional<QVariant> box;
    display.webView()->safePage()->runOwnScript(
        QStringLiteral("(() => { const r = document.querySelectorAll('table[onclick]')[1].getBoundingClientRect();"
                       " return [r.x + r.width / 2, r.y + r.height / 2]; })()"),
        [&](const QVariant& v) { box = v; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.has_value(); }, 10000));
    const QVariantList centre = box->toList();
    ASSERT_EQ(centre.size(), 2);
    QWidget* input = display.webView()->focusProxy() ? display.webView()->focusProxy() : display.webView();
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(centre[0].toInt(), centre[1].toInt()));
    ASSERT_TRUE(links.wait(10000));
    const auto action = links.takeFirst().at(0).value<LinkAction>();
    EXPECT_EQ(action.kind, LinkAction::Call);
    EXPECT_EQ(action.target, QStringLiteral("0171 2"));

    QTest::qWait(300);
    const QString dir = QStringLiteral(QORVEL_ARTEFACT_DIR);
    QDir().mkpath(dir);
    display.grab().save(dir + QStringLiteral("/contact_card.png"));
}

// Files given to the composer: the attachment limit, folders and a single picture.
#include "Client/Composer/ComposerAttachments.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// The rows show a limit of 255 attachments. The question comes as soon as the sum reaches it, not
// just when it passes it: 250+4 makes 254 and is silent, 250+5 makes 255 and asks although all
// five fit. After OK the result is the room left, so 250+10 gives 5, and 260+1 gives 0 rather than
// a negative count.
TEST(ComposerAttachments, LimitTable)
{
    const struct
    {
        int existing;
        int dropped;
        bool ok;
        bool asks;
        int taken;  // -1: refused
    } rows[] = {
        {250, 10, true, true, 5},
        {250, 10, false, true, -1},
        {255, 3, true, true, 0},
        {260, 1, true, true, 0},
        {250, 4, true, false, 4},
        {250, 5, true, true, 5},
        {0, 0, true, false, 0},
        {0, 300, true, true, 255},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.existing << "+" << r.dropped << (r.ok ? " OK" : " Cancel"));
        bool asked = false;
        // The callback stands in for the message box. It records that it ran, so a row can tell a
        // silent acceptance from one the user confirmed.
        const std::optional<int> taken = attachmentsToTake(r.existing, r.dropped, [&] {
            asked = true;
            return r.ok;
        });
        EXPECT_EQ(asked, r.asks);
        // A refusal comes back as an empty optional, mapped to -1 here because 0 is a valid
        // answer, as in 255+3.
        EXPECT_EQ(taken.value_or(-1), r.taken);
    }
}

TEST(ComposerAttachments, InlinePictures)
{
    const struct
    {
        const char* path;
        bool inlinePicture;
    } rows[] = {{"/a/b.GIF", true}, {"x.jpg", true}, {"x.Jpeg", true}, {"x.jpe", true}, {"x.png", true},
                {"x.png.txt", false}, {"x.bmp", false}, {"png", false}, {"/dir.png/file", false}, {"x.", false}};
    // What counts is the ending after the last dot of the file name, in any case. "x.png.txt"
    // therefore fails, as does "png" without a dot, and a dot in a folder name is no ending of the
    // file.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(isInlinePicturePath(QString::fromUtf8(r.path)), r.inlinePicture);
    }
}

TEST(ComposerAttachments, DropSortsFilesAndAsksThroughTheBoxes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Creates an empty file and returns its path. photo.png thus holds no image data, so the drop
    // can recognise it as a picture by its name alone.
    const auto file = [&](const char* name) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    };
    const QString picture = file("photo.png");
    const QString text = file("notes.txt");
    QDir(dir.path()).mkdir(QStringLiteral("one"));
    QDir(dir.path()).mkdir(QStringLiteral("two"));
    const QString one = dir.filePath(QStringLiteral("one"));
    const QString two = dir.filePath(QStringLiteral("two"));

    // A single picture goes into an HTML body; into a plain one it is attached.
    AttachmentDrop drop = planAttachmentDrop(0, {picture}, true);
    EXPECT_TRUE(drop.accepted);
    EXPECT_EQ(drop.inlinePicture.value_or(QString()), picture);
    EXPECT_TRUE(drop.attachments.isEmpty());
    drop = planAttachmentDrop(0, {picture}, false);
    EXPECT_FALSE(drop.inlinePicture);
    EXPECT_EQ(drop.attachments, QStringList{picture});

    // Folders are refused, the first one with a message; pictures among other files are attached.
    int boxes = 0;
    // The answer has to be queued before the call, because the box runs its modal loop inside
    // planAttachmentDrop and the handler is what ends it.
    ModalLoop::answerNextWith([&](QWidget* box) {
        ++boxes;
        auto* view = box->findChild<CMessageBoxView*>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->textView()->text(), messageBoxText(QStringLiteral("IDS_NO_FOLDER_ATTACHMENT"), QStringLiteral("one")));
        ModalLoop::stop(box, DialogResult::OK);
    });
    // Five paths go in and two come out: both folders and the empty path are dropped, with one box
    // for "one" and none for "two".
    drop = planAttachmentDrop(0, {one, picture, QString(), two, text}, true);
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(drop.accepted);
    EXPECT_FALSE(drop.inlinePicture);
    EXPECT_EQ(drop.attachments, (QStringList{picture, text}));

    // At the limit: Cancel refuses the whole drop, OK takes what fits.
    ModalLoop::answerNextWith([&](QWidget* box) { ModalLoop::stop(box, DialogResult::Cancel); });
    drop = planAttachmentDrop(254, {text, picture}, true);
    EXPECT_FALSE(drop.accepted);
    EXPECT_TRUE(drop.attachments.isEmpty());
    ModalLoop::answerNextWith([&](QWidget* box) { ModalLoop::stop(box, DialogResult::OK); });
    // 254+2 passes the limit and leaves room for one, so the first file in drop order is taken and
    // the picture is left out.
    drop = planAttachmentDrop(254, {text, picture}, true);
    EXPECT_TRUE(drop.accepted);
    EXPECT_EQ(drop.attachments, QStringList{text});
    EXPECT_FALSE(ModalLoop::clearAnswers());
}

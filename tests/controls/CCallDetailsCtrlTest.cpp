// The phone list: cell tooltips, sort requests with the sort mark, the text
// of an empty list, clicks, read-only cells and the cell editor.

#include "controls/CCallDetailsCtrl.h"
#include "ListHolder.h"
#include "controls/CInPlaceEdit.h"
#include "resources/Bitmaps.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QTextDocument>
#include <QToolTip>
#include <gtest/gtest.h>

namespace
{

using namespace ListTest;

// What a tool tip shows of its text: markup is drawn, not shown.
QString Rendered(const QString& tip)
{
    // Qt's tool tips make the same guess between plain and rich text, so a tip without markup
    // comes back unchanged.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// Each test gets a fresh list of six columns inside a ListHolder, which records the messages and
// notifications the list sends. The fixture itself never deletes the list.
class CallDetailsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        list = new CCallDetailsCtrl;
        holder = std::make_unique<ListHolder>(list);
        const char* headings[] = {"Record", "URI", "IP Address", "Port", "VLAN", "Encoding"};
        for (int column = 0; column < 6; ++column)
            list->InsertColumn(column, headings[column], LVCFMT_LEFT, 60);
        holder->show();
    }

    void ClickHeader(int column)
    {
        // QHeaderView is a scroll area and takes its mouse events on the viewport, so the click
        // goes there and not to the header itself.
        QTest::mouseClick(list->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          HeaderPoint(*list, column));
    }

    // Rows of the list's own picture (in list coordinates) that hold a dark pixel.
    std::vector<int> DarkRows(int from, int to)
    {
        // The grab includes the header and the frame, so y counts from the list's top edge, not
        // the viewport's. Image pixels match list coordinates at a device pixel ratio of 1.
        const QImage image = list->grab().toImage();
        std::vector<int> rows;
        for (int y = from; y < to && y < image.height(); ++y)
        {
            for (int x = 0; x < image.width(); ++x)
            {
                if (qGray(image.pixel(x, y)) < 128)
                {
                    rows.push_back(y);
                    // Leaving at the first dark pixel puts each row in the result once and in
                    // rising order, so front() is the topmost dark row.
                    break;
                }
            }
        }
        return rows;
    }

    CCallDetailsCtrl* list = nullptr;
    std::unique_ptr<ListHolder> holder;
};

std::vector<std::pair<WPARAM, LPARAM>> SortRequests(const ListHolder& holder)
{
    std::vector<std::pair<WPARAM, LPARAM>> requests;
    for (const Message& message : holder.messages)
    {
        if (message.message == 0xA711)
            requests.emplace_back(message.wParam, message.lParam);
    }
    return requests;
}

// A click on the current sort column flips the direction, and a click on another column starts at
// 0. From column 2, direction 0, clicks on 2, 2, 4, 4, 1 give 1, 0, 0, 1, 0: the 1 of column 4 is
// not carried over to column 1.
TEST_F(CallDetailsTest, HeaderClicksAskToSortWithTheDirectionRule)
{
    EXPECT_EQ(2, list->GetSortColumn());
    EXPECT_EQ(0, list->GetSortDirection());
    ClickHeader(2);
    ClickHeader(2);
    ClickHeader(4);
    ClickHeader(4);
    ClickHeader(1);
    const std::vector<std::pair<WPARAM, LPARAM>> expected = {{2, 1}, {2, 0}, {4, 0}, {4, 1}, {1, 0}};
    EXPECT_EQ(expected, SortRequests(*holder));
    EXPECT_TRUE(holder->notes.empty()) << "a reflected click is not passed on as a notification";
}

TEST_F(CallDetailsTest, SortMarkIsBitmap148Or149OnTheSortColumnOnly)
{
    list->SetSortMark(2, 1);
    const qreal ratio = list->devicePixelRatioF();
    EXPECT_EQ(LoadBitmapResource(148, ratio).toImage(), list->GetColumnBitmap(2).toImage());
    for (int column : {0, 1, 3, 4, 5})
        EXPECT_TRUE(list->GetColumnBitmap(column).isNull()) << column;

    // There is one mark: setting it on column 3 also takes it off column 2.
    list->SetSortMark(3, 0);
    EXPECT_EQ(LoadBitmapResource(149, ratio).toImage(), list->GetColumnBitmap(3).toImage());
    EXPECT_TRUE(list->GetColumnBitmap(2).isNull());
}

// Row 3, column 2 gives 3 * 100 + 2 = 302, so keys stay distinct while column numbers are below
// 100.
TEST_F(CallDetailsTest, TipsAreKeyedRowTimes100PlusColumn)
{
    EXPECT_EQ("302", CToolTipListCtrl::CellKey(3, 2));
    EXPECT_EQ("0", CToolTipListCtrl::CellKey(0, 0));
    holder->SetRows({{"", "a"}, {"", "b"}, {"", "c"}, {"Record", "sip:someone@example.com"}});
    EXPECT_TRUE(list->SetCellTip(3, 2, "10.0.0.5"));
    EXPECT_TRUE(list->SetCellTip(3, 0, "Record"));
    EXPECT_EQ("10.0.0.5", list->GetCellTip(3, 2));
    EXPECT_EQ("", list->GetCellTip(2, 3));
    EXPECT_EQ(320, list->GetToolTipMaxWidth());

    EXPECT_EQ("10.0.0.5", list->ToolTipTextAt(CellCentre(*list, 3, 2)));
    EXPECT_EQ("", list->ToolTipTextAt(CellCentre(*list, 1, 2))) << "a cell without a tip shows none";

    // The tip the user sees is the whole text.
    const QPoint point = CellCentre(*list, 3, 0) + QPoint(15, 0);
    // Sending the event directly avoids the hover delay. It carries the position twice, in
    // viewport coordinates and in screen coordinates.
    QHelpEvent help(QEvent::ToolTip, point, list->viewport()->mapToGlobal(point));
    QApplication::sendEvent(list->viewport(), &help);
    EXPECT_EQ(QStringLiteral("Record"), Rendered(QToolTip::text()));
    QToolTip::hideText();

    // Tips are keyed by position, so they have to go with the rows, or a later row 3 would show an
    // old tip.
    EXPECT_TRUE(list->DeleteAllRows());
    EXPECT_EQ("", list->GetCellTip(3, 2));
    EXPECT_EQ(0, list->GetItemCount());
}

// Names and URIs come from the network: whatever they hold is shown as the
// text it is, short or wrapped.
TEST_F(CallDetailsTest, TipsShowMarkupAsPlainText)
{
    // The third text already holds "&amp;", which must be escaped once more or it would appear as
    // "&". The fourth has 115 characters, to make the tip wrap.
    const std::string texts[] = {
        "<h1>Big</h1>",
        "<img src=\"file:///etc/hostname\">",
        "a & b <i>c</i> &amp;",
        "sip:<b>bold</b>@example.com " + std::string(60, 'x') + " <font color=red>red</font>",
    };
    holder->SetRows({{"", "a"}});
    for (const std::string& text : texts)
    {
        ASSERT_TRUE(list->SetCellTip(0, 0, text));
        const QPoint point = CellCentre(*list, 0, 0);
        QHelpEvent help(QEvent::ToolTip, point, list->viewport()->mapToGlobal(point));
        QApplication::sendEvent(list->viewport(), &help);
        EXPECT_EQ(QString::fromStdString(text), Rendered(QToolTip::text()).trimmed()) << text;
        QToolTip::hideText();
    }
}

TEST_F(CallDetailsTest, EmptyListShowsItsTextTenPixelsBelowTheHeader)
{
    const int headerBottom = list->HeaderBottom();
    EXPECT_EQ(headerBottom + 10, list->EmptyTextRect().top());
    const std::vector<int> dark = DarkRows(headerBottom + 1, list->height() - 2);
    ASSERT_FALSE(dark.empty()) << "\"No IP Phones\" is drawn";
    EXPECT_GE(dark.front(), headerBottom + 10);
    // The text's rectangle starts exactly 10 below the header, but glyphs begin a little lower in
    // their line, so the first dark row may come up to 5 later.
    EXPECT_LT(dark.front(), headerBottom + 10 + 6);

    holder->SetRows({{"", "x"}});
    // The cell rectangle is in viewport coordinates; adding the viewport's top gives the list
    // coordinates that DarkRows uses.
    const int rowBottom = list->viewport()->geometry().top() + list->GetSubItemRect(0, 0).bottom();
    EXPECT_TRUE(DarkRows(rowBottom + 3, list->height() - 20).empty()) << "with a row the text is gone";
}

TEST_F(CallDetailsTest, ClickOutsideEveryCellChangesNothing)
{
    holder->SetRows({{"", "a"}, {"", "b"}});
    list->SelectRow(1);
    // Three pixels above the viewport's bottom edge lies below both rows.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, list->viewport()->height() - 3));
    EXPECT_EQ(1, list->GetSelectedRow());
    EXPECT_EQ(1, list->GetFocusedRow());
    // A click on a real cell does move the selection, so the unchanged row above is not the result
    // of clicks being ignored altogether.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCentre(*list, 0, 1));
    EXPECT_EQ(0, list->GetSelectedRow());
}

TEST_F(CallDetailsTest, ReadOnlyCellsNeverOpenTheEditor)
{
    holder->SetRows({{"", "a"}, {"", "b"}});
    // Editing must be on for the list, or the refusals below would say nothing about the read-only
    // mark.
    list->SetEditLabels(true);
    list->SetCellReadOnly(0, 1, true);
    // Marking twice must not stack: the single call with false further down has to clear the cell.
    list->SetCellReadOnly(0, 1, true);
    EXPECT_TRUE(list->IsCellReadOnly(0, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCentre(*list, 0, 1));
    EXPECT_TRUE(!list->Editor() || list->Editor()->isHidden());
    EXPECT_EQ(nullptr, list->EditSubLabel(0, 1)) << "a label edit on it is refused";

    // An edit that ends on a read-only cell is accepted and not reported.
    NMLVDISPINFO info;
    info.item.iItem = 0;
    info.item.iSubItem = 1;
    EXPECT_TRUE(list->EndLabelEdit(info));
    EXPECT_TRUE(holder->messages.empty());

    list->SetCellReadOnly(0, 1, false);
    EXPECT_FALSE(list->IsCellReadOnly(0, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCentre(*list, 1, 2));
    ASSERT_TRUE(list->Editor());
    EXPECT_TRUE(list->Editor()->isVisible());
    EXPECT_EQ(1, list->Editor()->Row());
    EXPECT_EQ(2, list->Editor()->Column());
}

class InPlaceEditTest : public CallDetailsTest
{
protected:
    void SetUp() override
    {
        CallDetailsTest::SetUp();
        // The editor ends its edit when it loses the focus, which needs an active window.
        holder->activateWindow();
        // A fatal failure in SetUp keeps the test body from running, so no test types into an
        // inactive window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(holder.get()));
    }
    CInPlaceEdit* Open(const std::string& text)
    {
        holder->SetRows({{"", text}});
        list->SetEditLabels(true);
        CInPlaceEdit* editor = list->EditSubLabel(0, 1);
        // Messages sent while opening are dropped, so Reported() holds only what the test causes
        // afterwards.
        holder->messages.clear();
        return editor;
    }
    std::vector<std::string> Reported() const
    {
        std::vector<std::string> texts;
        for (const Message& message : holder->messages)
        {
            // Each report carries the cell's whole text at that moment, not just the character
            // typed.
            if (message.message == 0x83FD)
                texts.push_back(message.text);
        }
        return texts;
    }
};

TEST_F(InPlaceEditTest, TakesOnlyTheAllowedCharactersAndReportsEachOne)
{
    CInPlaceEdit* editor = Open("ab");
    ASSERT_TRUE(editor);
    EXPECT_EQ(QStringLiteral("ab"), editor->selectedText()) << "the text starts selected";
    // End drops the selection; without it the first typed character would replace "ab".
    QTest::keyClick(editor, Qt::Key_End);
    // Of the five keys '!' and '@' are refused and cause no report, which leaves three reports.
    QTest::keyClicks(editor, "c!1-@");
    EXPECT_EQ(QStringLiteral("abc1-"), editor->text());
    const std::vector<std::string> expected = {"abc", "abc1", "abc1-"};
    EXPECT_EQ(expected, Reported());
    EXPECT_EQ(WPARAM(ListHolder::kListId), holder->messages.front().wParam);

    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ("abc1", Reported().back());
}

TEST_F(InPlaceEditTest, EscapeReportsTheStartingTextAndEnterKeepsTheEdit)
{
    CInPlaceEdit* editor = Open("start");
    // The starting text is selected, so typing replaces it and gives "new", not "startnew".
    QTest::keyClicks(editor, "new");
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(editor->IsCancelled());
    EXPECT_TRUE(editor->isHidden());
    // The reports made while typing have already passed the new text on, so Escape must send the
    // starting text last to undo them.
    EXPECT_EQ("start", Reported().back());

    editor = Open("start");
    QTest::keyClicks(editor, "new");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(editor->isHidden());
    EXPECT_EQ("new", Reported().back());
}

TEST_F(InPlaceEditTest, NumericModeRefusesTwoToTheThirtySecond)
{
    list->SetNumericEditing(true);
    CInPlaceEdit* editor = Open("");
    QTest::keyClicks(editor, "4294967295");
    EXPECT_EQ(QStringLiteral("4294967295"), editor->text());
    // Nine digits are set directly; a further 6 would make 429496729 * 10 + 6 = 4294967296, one
    // above the largest value accepted.
    editor->setText("429496729");
    editor->end(false);
    QTest::keyClick(editor, '6');
    EXPECT_EQ(QStringLiteral("429496729"), editor->text()) << "4294967296 is refused";
}

// Pasting goes in as typing the same characters would: the characters
// refused, the length limit and, in numeric mode, digits below 2^32 only.
TEST_F(InPlaceEditTest, PasteTakesWhatTypingTakes)
{
    struct Case
    {
        bool numeric;
        std::string start;
        std::string pasted;
        std::string result;
    };
    // From 257 characters only two more fit below the limit of 259, so "bcd" adds "bc". In numeric
    // mode the x is dropped and digits are taken up to 4294967295; each of the last two 9s would
    // pass 2^32 and is refused alone, without losing the rest of the paste.
    const Case cases[] = {
        {false, "ab", "c!1-@d", "abc1-d"},
        {false, std::string(257, 'a'), "bcd", std::string(257, 'a').append("bc")},
        {false, std::string(259, 'a'), "b", std::string(259, 'a')},
        {true, "", "42x9496729599", "4294967295"},
        {true, "", "abc", ""},
    };
    for (const Case& c : cases)
    {
        list->SetNumericEditing(c.numeric);
        CInPlaceEdit* editor = Open(c.start);
        ASSERT_TRUE(editor);
        QTest::keyClick(editor, Qt::Key_End);
        QGuiApplication::clipboard()->setText(QString::fromStdString(c.pasted));
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(c.result, editor->text().toStdString()) << c.pasted;
        // When nothing was accepted the text is unchanged, and no report is required.
        if (c.result != c.start)
        {
            ASSERT_FALSE(Reported().empty()) << c.pasted;
            EXPECT_EQ(c.result, Reported().back()) << c.pasted;
        }
        QTest::keyClick(editor, Qt::Key_Escape);
    }
    list->SetNumericEditing(false);
}

TEST_F(InPlaceEditTest, StopsAtTheMaximumLength)
{
    CInPlaceEdit* editor = Open(std::string(259, 'a'));
    QTest::keyClick(editor, Qt::Key_End);
    // 'b' is an allowed character, so only the length limit can refuse it.
    QTest::keyClick(editor, 'b');
    EXPECT_EQ(259, editor->text().size());
}

} // namespace

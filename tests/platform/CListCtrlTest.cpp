// The virtual report list: it holds no rows, asks its holder for every cell,
// hit-tests cells, and only notifies on header clicks and double clicks.

#include "ListHolder.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

using namespace ListTest;

class ListCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        list = new CListCtrl;
        holder = std::make_unique<ListHolder>(list);
        list->InsertColumn(0, "Name", LVCFMT_LEFT, 80);
        list->InsertColumn(1, "Value", LVCFMT_CENTER, 120);
        holder->show();
    }

    CListCtrl* list = nullptr;
    std::unique_ptr<ListHolder> holder;
};

TEST_F(ListCtrlTest, AsksTheHolderForEveryCellAndKeepsNoRows)
{
    holder->SetRows({{"a", "1"}, {"b", "2"}});
    EXPECT_EQ(2, list->GetItemCount());
    EXPECT_EQ("b", list->GetItemText(1, 0));
    EXPECT_EQ("2", list->model()->index(1, 1).data().toString().toStdString());
    EXPECT_EQ(120, list->GetColumnWidth(1));

    // The holder's data changes: the list shows it at the next request.
    holder->SetRows({{"c", "3"}, {"d", "4"}});
    // The list may ask for a cell more than once, so the count only has to rise, not to rise by
    // one.
    const int before = holder->requests;
    EXPECT_EQ("c", list->GetItemText(0, 0));
    EXPECT_GT(holder->requests, before);

    // Outside the rows nothing is asked.
    const int asked = holder->requests;
    // With two rows, row 5 gives an empty text and the holder's request count stays where it was.
    EXPECT_EQ("", list->GetItemText(5, 0));
    EXPECT_EQ(asked, holder->requests);
}

TEST_F(ListCtrlTest, CellTextsEndInsideTheListsRoom)
{
    // A text longer than the list's room is cut short, not refused: 1000 characters come back as
    // 259.
    holder->SetRows({{std::string(1000, 'x'), ""}});
    EXPECT_EQ(std::string(259, 'x'), list->GetItemText(0, 0));
}

TEST_F(ListCtrlTest, SubItemHitTestNamesRowColumnAndArea)
{
    CImageList images;
    images.Create(16, 16, 3, 3);
    // Even an empty icon gives the list an image to reserve room for, which the hit test in column
    // 0 relies on.
    images.Add(QIcon());
    list->SetImageList(&images);
    holder->SetRows({{"a", "1"}, {"b", "2"}});

    LVHITTESTINFO hit;
    hit.pt = CellCentre(*list, 1, 1);
    // The row is the return value, while the column and the area are written into the structure.
    EXPECT_EQ(1, list->SubItemHitTest(hit));
    EXPECT_EQ(1, hit.iSubItem);
    EXPECT_EQ(LVHT_ONITEMLABEL, hit.flags);

    // Four pixels in from the corner lies within the 16 pixel icon.
    hit.pt = list->GetSubItemRect(0, 0).topLeft() + QPoint(4, 4);
    list->SubItemHitTest(hit);
    EXPECT_EQ(LVHT_ONITEMICON, hit.flags) << "column 0 starts with its icon";

    // Two rows do not reach the bottom of the viewport, so a point just above its edge belongs to
    // no row.
    hit.pt = QPoint(10, list->viewport()->height() - 2);
    EXPECT_EQ(-1, list->SubItemHitTest(hit));
    EXPECT_EQ(LVHT_NOWHERE, hit.flags);
    // The image list is local and dies before the fixture's list does, so the list lets go of it
    // first.
    list->SetImageList(nullptr);
}

TEST_F(ListCtrlTest, HeaderClicksAndDoubleClicksOnlyNotify)
{
    holder->SetRows({{"b", "2"}, {"a", "1"}});
    // QHeaderView is a scroll area and takes mouse events on its viewport, so the click is sent
    // there.
    QTest::mouseClick(list->horizontalHeader()->viewport(), Qt::LeftButton, {}, HeaderPoint(*list, 0));
    ASSERT_EQ(1u, holder->notes.size());
    EXPECT_EQ(LVN_COLUMNCLICK, holder->notes[0].hdr.code);
    EXPECT_EQ(0, holder->notes[0].iSubItem);
    EXPECT_EQ(static_cast<UINT>(ListHolder::kListId), holder->notes[0].hdr.idFrom);
    EXPECT_EQ("b", list->GetItemText(0, 0)) << "the list orders nothing itself";

    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, CellCentre(*list, 1, 1));
    ASSERT_EQ(2u, holder->notes.size());
    EXPECT_EQ(NM_DBLCLK, holder->notes[1].hdr.code);
    EXPECT_EQ(1, holder->notes[1].iItem);
    EXPECT_EQ(1, holder->notes[1].iSubItem);

    // A double click below the rows still notifies the holder, with -1 as the row.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, list->viewport()->height() - 2));
    ASSERT_EQ(3u, holder->notes.size());
    EXPECT_EQ(-1, holder->notes[2].iItem);
}

TEST_F(ListCtrlTest, ExtendedStylesGiveGridLinesAndWholeRows)
{
    list->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    EXPECT_TRUE(list->showGrid());
    EXPECT_EQ(QAbstractItemView::SelectRows, list->selectionBehavior());
    holder->SetRows({{"a", "1"}, {"b", "2"}});
    EXPECT_TRUE(list->SelectRow(1));
    EXPECT_EQ(1, list->GetSelectedRow());
    EXPECT_EQ(1, list->GetFocusedRow());
    // The rows are 0 and 1, so 2 is refused.
    EXPECT_FALSE(list->SelectRow(2));
}

// The titles are drawn in the list's font, not a header font of the theme:
// the widths the pages give their columns are measured in it.
TEST_F(ListCtrlTest, HeaderFollowsTheListsFont)
{
    // A theme's larger font for headers.
    QFont themed = QApplication::font();
    themed.setPointSize(20);
    themed.setBold(true);
    QApplication::setFont(themed, "QHeaderView");
    QFont small = list->font();
    small.setPointSize(7);
    list->setFont(small);
    EXPECT_EQ(small, list->horizontalHeader()->font());
    // A second change shows that the header keeps following the list, to a larger font as well as
    // a smaller one.
    QFont large = small;
    large.setPointSize(14);
    list->setFont(large);
    EXPECT_EQ(large, list->horizontalHeader()->font());
    // The font set for the class holds throughout the process, so the default font takes its place
    // again for tests that follow.
    QApplication::setFont(QApplication::font(), "QHeaderView");
}

} // namespace

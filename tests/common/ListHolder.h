/*
 * Serves a virtual-mode list from rows held here and keeps a record of the traffic for a test to
 * check. SetRows stores the texts but gives the list only their count, so the contents travel
 * later, when the list asks for a cell through OnNotify. Messages numbered 0x8000 and up end in
 * WindowProc, which stores them and answers 0; lower ones go on to CWnd.
 */
#pragma once
// A window that holds a list view in virtual mode: it answers the list's
// cell requests from a table of its own and records what the list tells it.

#include "platform/CImageList.h"
#include "platform/CListCtrl.h"
#include "platform/CWnd.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ListTest
{

// The application is created on the first call and not deleted here, so it outlasts the widgets of
// every test. QApplication keeps references to argc and argv, hence the statics.
inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "list-test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

struct Message
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string text; // the edited text of WM_CELL_EDITED
};

class ListHolder : public CWnd
{
public:
    static constexpr int kListId = 1101;

    // The list becomes a Qt child of this window, which deletes its remaining children: a list not
    // made with new must be destroyed before the holder.
    explicit ListHolder(CListCtrl* list) : m_list(list)
    {
        resize(420, 200);
        list->setParent(this);
        list->setProperty("controlId", kListId);
        list->setGeometry(5, 5, 400, 180);
        CreateHandle();
    }

    // Rows of cell texts; the image of a cell is its row number.
    void SetRows(std::vector<std::vector<std::string>> rows)
    {
        m_rows = std::move(rows);
        m_list->SetItemCountEx(static_cast<int>(m_rows.size()));
    }

    std::vector<NMLISTVIEW> notes; // double clicks and column clicks
    std::vector<Message> messages;
    int requests = 0;
    bool endEditAnswer = false;

protected:
    bool OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override
    {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->code == LVN_GETDISPINFO)
        {
            ++requests;
            LVITEM& item = reinterpret_cast<NMLVDISPINFO*>(header)->item;
            // A row outside the table still counts as a request and as handled, but the item stays
            // untouched.
            if (item.iItem < 0 || item.iItem >= static_cast<int>(m_rows.size()))
                return true;
            const auto& row = m_rows[static_cast<std::size_t>(item.iItem)];
            if ((item.mask & LVIF_TEXT) && item.iSubItem < static_cast<int>(row.size()))
            {
                const std::string& text = row[static_cast<std::size_t>(item.iSubItem)];
                // One place is kept for the terminator: with cchTextMax 4, "abcdef" is cut to
                // "abc" and the zero goes to index 3.
                const std::size_t length =
                    std::min(text.size(), static_cast<std::size_t>(item.cchTextMax - 1));
                std::memcpy(item.pszText, text.data(), length);
                item.pszText[length] = '\0';
            }
            if (item.mask & LVIF_IMAGE)
                item.iImage = item.iItem;
            return true;
        }
        if (header->code == NM_DBLCLK || header->code == LVN_COLUMNCLICK)
        {
            notes.push_back(*reinterpret_cast<NMLISTVIEW*>(header));
            return true;
        }
        if (header->code == LVN_ENDLABELEDIT)
        {
            *result = endEditAnswer ? 1 : 0;
            return true;
        }
        return false;
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message >= 0x8000)
        {
            Message seen{message, wParam, lParam, {}};
            if (message == 0x83FD)
            {
                const auto* info = reinterpret_cast<const NMLVDISPINFO*>(lParam);
                // The text is copied during the call, since the stored lParam is only an address
                // that may be stale when the test looks.
                seen.text = info->item.pszText ? info->item.pszText : "";
            }
            messages.push_back(seen);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    CListCtrl* m_list;
    std::vector<std::vector<std::string>> m_rows;
};

// The centre of a cell in viewport coordinates.
inline QPoint CellCentre(CListCtrl& list, int row, int column)
{
    return list.GetSubItemRect(row, column).center();
}

// The centre of a header section.
inline QPoint HeaderPoint(CListCtrl& list, int column)
{
    QHeaderView* header = list.horizontalHeader();
    // A section starting at 100 and 60 wide gives x = 130.
    return QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                  header->height() / 2);
}

} // namespace ListTest

#pragma once
#include "platform/CListCtrl.h"

#include <map>
#include <string>

// A list view with a tooltip for each cell. The tips are stored under the
// key row x 100 + column (as decimal text); the tip under the mouse follows
// the cell, and a cell without a stored text shows none.
//
// Thread use: the user-interface thread only. Ownership: a child widget of
// its dialog; it owns its tip texts.
class CToolTipListCtrl : public CListCtrl
{
    Q_OBJECT

public:
    explicit CToolTipListCtrl(QWidget* parent = nullptr);
    ~CToolTipListCtrl() override;

    // Rows and their tips go together.
    virtual bool DeleteAllRows();
    virtual bool DeleteRow(int row);
    virtual void ClearCellTips();
    virtual bool SetCellTip(int row, int column, const std::string& text);
    virtual std::string GetCellTip(int row, int column) const;

    static std::string CellKey(int row, int column);

    // Hit-test flags that count as a hit on a cell: the label area.
    static constexpr UINT kTipHitMask = LVHT_ONITEMLABEL;
    // Long tips wrap at this width.
    static constexpr int kTipMaxWidth = 320;

protected:
    int OnToolHitTest(const QPoint& viewportPoint) override;
    bool OnToolTipText(int tool, const QPoint& viewportPoint, std::string& text) override;
    // A cell's tip says what its picture means.
    std::string CellAccessibleText(int row, int column) const override;

private:
    std::map<std::string, std::string> m_tips;
};

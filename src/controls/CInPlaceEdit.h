#pragma once
#include <QLineEdit>
#include <string>

class CListCtrl;

// The editor of one cell of a list view, laid over the cell. It accepts only
// the allowed characters (Backspace and Ctrl+C, Ctrl+X always), no more than
// the maximum length, and in numeric mode only digits and no number of 2^32
// or more. Pasted text (keys, context menu, middle button) goes in as if its
// characters were typed one by one; nothing can be dropped on it. After each character and when it loses the
// focus it reports the text to the list as the end of a label edit (the starting text when Escape cancelled
// the edit); Enter and Escape give the focus back to the list, which ends the edit and hides the editor.
//
// Thread use: the user-interface thread only. Ownership: a child of the
// list's viewport, owned by the list that opened it.
class CInPlaceEdit : public QLineEdit
{
    Q_OBJECT

public:
    CInPlaceEdit(CListCtrl* list, QWidget* parent);
    ~CInPlaceEdit() override;

    // Opens the editor over the rectangle (viewport coordinates).
    void Open(int row, int column, const QRect& rect, const std::string& allowed, const std::string& text,
              int maxLength, bool numeric);

    int Row() const { return m_row; }
    int Column() const { return m_column; }
    bool IsCancelled() const { return m_cancelled; }

    // Numeric mode: values from this one on are refused.
    static constexpr unsigned long long kNumericLimit = 4294967296ULL;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool Allowed(QChar character) const;
    // Inserts what typing each character of text would insert; answers how
    // many characters passed the rules.
    int InsertAsTyped(const QString& text);
    void PasteAsTyped(const QString& text);
    void Report();

    CListCtrl* m_list;
    int m_row = -1;
    int m_column = -1;
    std::string m_allowed;
    std::string m_startingText;
    int m_maxLength = 0;
    bool m_cancelled = false;
    bool m_numeric = false;
};

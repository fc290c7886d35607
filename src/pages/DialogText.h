#pragma once
class CWnd;
class QFont;

// Gives a control of the page its font and its string resource as text.
void SetDlgItemFontAndText(CWnd& page, int control, const QFont& font, unsigned textId);

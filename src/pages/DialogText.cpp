/*
 * Sets a control's font first, then the text loaded from the string resources.
 */
#include "pages/DialogText.h"

#include "platform/CWnd.h"
#include "resources/StringResources.h"

void SetDlgItemFontAndText(CWnd& page, int control, const QFont& font, unsigned textId)
{
    page.SetDlgItemFont(control, font);
    page.SetDlgItemText(control, LoadStringResource(textId));
}

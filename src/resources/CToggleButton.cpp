/*
 * Gives the toggle button its own accessible interface. The constructor registers a factory with
 * Qt; when Qt wants an interface for such a button, the factory makes one that reads name, state
 * and action from the live button.
 */
#include "resources/CToggleButton.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace
{

// Removes an ampersand and steps over the character after it, so "&Mute" gives "Mute" and "A && B"
// gives "A & B".
QString WithoutMnemonic(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('&'))
            text.remove(i, 1);
    return text;
}

class CToggleButtonAccessible : public QAccessibleWidget
{
public:
    explicit CToggleButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button)
    {
        addControllingSignal(QStringLiteral("toggled(bool)"));
    }

    QString text(QAccessible::Text type) const override
    {
        QString text = QAccessibleWidget::text(type);
        if (type == QAccessible::Name && text.isEmpty())
            text = WithoutMnemonic(Button()->text());
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = Button()->isChecked();
        // A checked button counts as pressed even when nothing holds it down.
        state.pressed = Button()->isChecked() || Button()->isDown();
        return state;
    }

    QStringList actionNames() const override
    {
        return Button()->isEnabled() ? QStringList{toggleAction()} : QStringList{};
    }

    void doAction(const QString& action) override
    {
        // The press action works too, though actionNames offers just the toggle. click() does
        // nothing on a disabled button.
        if (action == toggleAction() || action == pressAction())
            Button()->click();
    }

private:
    // The cast holds because the factory constructs this interface for a CToggleButton.
    QAbstractButton* Button() const { return static_cast<QAbstractButton*>(object()); }
};

// Qt asks the factories by class name, most derived first, so this class's
// own name reaches this factory before the widgets' one answers for QPushButton.
QAccessibleInterface* ToggleButtonFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("CToggleButton"))
        if (auto* button = qobject_cast<CToggleButton*>(object))
            return new CToggleButtonAccessible(button);
    return nullptr;
}

} // namespace

CToggleButton::CToggleButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    // The initializer of a static runs once, so later buttons do not register the factory again.
    static const bool installed = []
    {
        QAccessible::installFactory(ToggleButtonFactory);
        return true;
    }();
    (void)installed;
    setCheckable(true);
    // Inside a QDialog, Enter could otherwise press this button as the default one.
    setAutoDefault(false);
}

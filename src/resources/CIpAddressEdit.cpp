#include "resources/CIpAddressEdit.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace
{
// Up to four fields of 0 to 255, each possibly still empty while typing.
constexpr char kPattern[] = "^((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])?)"
                            "(\\.((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])?)){0,3}$";
} // namespace

CIpAddressEdit::CIpAddressEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(kPattern)), this));
    setPlaceholderText(QStringLiteral("0.0.0.0"));
}

std::uint32_t CIpAddressEdit::Address() const
{
    const QStringList fields = text().split(QLatin1Char('.'));
    std::uint32_t address = 0;
    for (int i = 0; i < 4; ++i)
    {
        const std::uint32_t field = i < fields.size() ? fields[i].toUInt() & 0xFF : 0;
        address = (address << 8) | field;
    }
    return address;
}

void CIpAddressEdit::SetAddress(std::uint32_t address)
{
    setText(QStringLiteral("%1.%2.%3.%4")
                .arg(address >> 24)
                .arg((address >> 16) & 0xFF)
                .arg((address >> 8) & 0xFF)
                .arg(address & 0xFF));
}

void CIpAddressEdit::ClearAddress()
{
    clear();
}

bool CIpAddressEdit::IsBlank() const
{
    return text().isEmpty();
}

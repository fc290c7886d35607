#pragma once
#include <QLineEdit>
#include <cstdint>

// A box for an IPv4 address in dotted form. The address is a 32-bit number
// with the first field in the top byte; empty fields count as 0.
class CIpAddressEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CIpAddressEdit(QWidget* parent = nullptr);

    std::uint32_t Address() const;
    void SetAddress(std::uint32_t address);
    void ClearAddress();
    bool IsBlank() const;
};

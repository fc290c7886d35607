#pragma once
#include <QFrame>
#include <array>
#include <cstdint>

class QLineEdit;

// A box for an IPv4 address: four fields of 0 to 255 with dots between them.
// A value above 255 cannot be typed; a dot, or a third digit, moves on to the
// next field; Backspace in an empty field goes back. The address is a 32-bit
// number with the first field in the top byte; empty fields count as 0.
//
// Thread use: the user-interface thread only. Ownership: its fields are its
// own children.
class CIpAddressEdit : public QFrame
{
    Q_OBJECT
public:
    explicit CIpAddressEdit(QWidget* parent = nullptr);

    std::uint32_t Address() const;
    void SetAddress(std::uint32_t address);
    void ClearAddress();
    // No field holds anything.
    bool IsBlank() const;

    // The dotted form ("" when blank); setText takes up to four fields,
    // refusing (leaving empty) any that is no number of 0 to 255.
    QString text() const;
    void setText(const QString& text);

    static constexpr int kFieldCount = 4;
    QLineEdit* Field(int index) const;
    // Names the fields for screen readers: "<name>, part 1 of 4" and so on.
    void SetFieldNames(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int IndexOf(const QObject* field) const;
    void MoveTo(int index, bool atEnd);

    std::array<QLineEdit*, kFieldCount> m_fields{};
};

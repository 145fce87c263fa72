/*
 * Reads one text field from a version block stored in a named section of an ELF file.
 * readVersionField opens the file. ElfReader::readHeader locates and checks the section header
 * table, and findSection matches section names through the section-name string table and returns
 * the section's bytes. versionFieldFromBlock then parses those bytes as NUL-separated key/value
 * pairs after a magic first entry. readHeader must succeed before findSection, because it sets the
 * table offset, entry size and count that every section lookup uses.
 */
#include "YOsVersion.h"

#include <QFile>
#include <QList>

#include <cstring>
#include <limits>

namespace {

// Blocks larger than this are not ours.
constexpr quint64 MaxBlockSize = 64 * 1024;
// Section type whose data occupies no bytes in the file, so such a section has nothing to read.
constexpr quint32 ShtNobits = 8;

// Reads ELF structures through offset-based reads that check their bounds. Every multi-byte number
// follows the file's own word size and byte order, both taken from the identification bytes.
class ElfReader
{
public:
    explicit ElfReader(QFile &file) : m_file(file) {}

    bool readHeader()
    {
        const QByteArray ident = readAt(0, 16);
        if (ident.size() != 16 || std::memcmp(ident.constData(), "\x7f" "ELF", 4) != 0)
            return false;
        // Identification byte 4 selects the 32- or 64-bit layout and byte 5 the byte order; any
        // value other than 1 or 2 rejects the file.
        m_is64 = ident.at(4) == 2;
        if (!m_is64 && ident.at(4) != 1)
            return false;
        m_bigEndian = ident.at(5) == 2;
        if (!m_bigEndian && ident.at(5) != 1)
            return false;

        bool ok = true;
        if (m_is64) {
            m_shoff = number(0x28, 8, &ok);
            m_shentsize = number(0x3A, 2, &ok);
            m_shnum = number(0x3C, 2, &ok);
            m_shstrndx = number(0x3E, 2, &ok);
        } else {
            m_shoff = number(0x20, 4, &ok);
            m_shentsize = number(0x2E, 2, &ok);
            m_shnum = number(0x30, 2, &ok);
            m_shstrndx = number(0x32, 2, &ok);
        }
        // An entry size below the standard section header size would let field reads run into the
        // next entry. The check also keeps m_shentsize non-zero for the division in sectionField.
        if (!ok || m_shoff == 0 || m_shentsize < (m_is64 ? 64u : 40u))
            return false;
        // Counts that do not fit the header live in section 0.
        if (m_shnum == 0)
            m_shnum = sectionField(0, Field::Size, &ok);
        // 0xFFFF means the real name-table index is stored in section 0's link field.
        if (m_shstrndx == 0xFFFF)
            m_shstrndx = sectionField(0, Field::Link, &ok);
        return ok && m_shnum > 0 && m_shnum < 0x100000 && m_shstrndx < m_shnum;
    }

    bool findSection(const QByteArray &wanted, QByteArray *contents)
    {
        bool ok = true;
        const quint64 namesOffset = sectionField(m_shstrndx, Field::Offset, &ok);
        const quint64 namesSize = sectionField(m_shstrndx, Field::Size, &ok);
        if (!ok)
            return false;
        for (quint64 i = 0; i < m_shnum; ++i) {
            const quint64 nameIndex = sectionField(i, Field::Name, &ok);
            if (!ok)
                return false;
            // The name plus its terminating NUL must fit inside the string table. The check
            // subtracts rather than adds, so a huge nameIndex cannot overflow.
            if (nameIndex >= namesSize || namesSize - nameIndex < quint64(wanted.size()) + 1)
                continue;
            const QByteArray name = readAt(namesOffset + nameIndex, wanted.size() + 1);
            if (name.size() != wanted.size() + 1 || !name.startsWith(wanted) || name.back() != '\0')
                continue;
            // Only the first section carrying the wanted name is considered. Any failure from here
            // on returns false rather than trying later sections.
            if (sectionField(i, Field::Type, &ok) == ShtNobits)
                return false;
            const quint64 offset = sectionField(i, Field::Offset, &ok);
            const quint64 size = sectionField(i, Field::Size, &ok);
            if (!ok || size == 0 || size > MaxBlockSize)
                return false;
            *contents = readAt(offset, qint64(size));
            return contents->size() == qint64(size);
        }
        return false;
    }

private:
    enum class Field { Name, Type, Link, Offset, Size };

    // Returns fewer bytes than asked near the end of the file, and none for an offset past the end
    // or a negative size. Callers compare the size they got.
    QByteArray readAt(quint64 offset, qint64 size)
    {
        if (offset > quint64(m_file.size()) || size < 0 || !m_file.seek(qint64(offset)))
            return {};
        return m_file.read(size);
    }

    quint64 number(quint64 offset, int width, bool *ok)
    {
        const QByteArray bytes = readAt(offset, width);
        if (bytes.size() != width) {
            *ok = false;
            return 0;
        }
        quint64 value = 0;
        // Example: the bytes 34 12, little endian, width 2, are taken as index 1 then index 0,
        // giving 0x1234.
        for (int i = 0; i < width; ++i) {
            const int index = m_bigEndian ? i : width - 1 - i;
            value = (value << 8) | quint8(bytes.at(index));
        }
        return value;
    }

    quint64 sectionField(quint64 index, Field field, bool *ok)
    {
        // Rejects indexes whose entry position would overflow 64 bits.
        if (index > (std::numeric_limits<quint64>::max() - m_shoff) / m_shentsize) {
            *ok = false;
            return 0;
        }
        const quint64 base = m_shoff + index * m_shentsize;
        switch (field) {
        case Field::Name:
            return number(base, 4, ok);
        case Field::Type:
            return number(base + 4, 4, ok);
        case Field::Link:
            return number(base + (m_is64 ? 40 : 24), 4, ok);
        case Field::Offset:
            return m_is64 ? number(base + 24, 8, ok) : number(base + 16, 4, ok);
        case Field::Size:
            return m_is64 ? number(base + 32, 8, ok) : number(base + 20, 4, ok);
        }
        *ok = false;
        return 0;
    }

    QFile &m_file;
    bool m_is64 = false;
    bool m_bigEndian = false;
    quint64 m_shoff = 0;
    quint64 m_shentsize = 0;
    quint64 m_shnum = 0;
    quint64 m_shstrndx = 0;
};

QByteArray blockMagic()
{
    return QByteArrayLiteral("YVB1");
}

} // namespace

QByteArray yantoVersionSectionName()
{
    return QByteArrayLiteral("yanto_version");
}

bool versionFieldFromBlock(const QByteArray &block, const QString &field, QString *out)
{
    // Example: a block of YVB1, ver and 1.2, each followed by a NUL byte, splits into those three
    // parts plus an empty trailing one; asking for ver returns 1.2. An empty key ends the list, a
    // key with no following part is never read, and the first matching key wins.
    const QList<QByteArray> parts = block.split('\0');
    if (parts.isEmpty() || parts.first() != blockMagic())
        return false;
    const QByteArray key = field.toUtf8();
    if (key.isEmpty())
        return false;
    for (int i = 1; i + 1 < parts.size(); i += 2) {
        if (parts.at(i).isEmpty())
            break;
        if (parts.at(i) == key) {
            *out = QString::fromUtf8(parts.at(i + 1));
            return true;
        }
    }
    return false;
}

bool readVersionField(const QString &filePath, const QString &field, QString *out)
{
    if (!out)
        return false;
    // Cleared first, so every false return after this point leaves *out empty.
    out->clear();
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    ElfReader reader(file);
    QByteArray block;
    if (!reader.readHeader() || !reader.findSection(yantoVersionSectionName(), &block))
        return false;
    return versionFieldFromBlock(block, field, out);
}

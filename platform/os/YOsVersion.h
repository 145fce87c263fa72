#pragma once

#include <QByteArray>
#include <QString>

// The version block is a string list "key\0value\0...\0" kept in the ELF
// section named by yantoVersionSectionName(), written by yanto_embed_version().
QByteArray yantoVersionSectionName();

// Looks the section up through the file's ELF section table (32 or 64 bit,
// little endian) and reads one field. False for a file without the section,
// without the field, or that is not a readable ELF file.
bool readVersionField(const QString &filePath, const QString &field, QString *out);

// Parses a block's bytes; exposed for tests.
bool versionFieldFromBlock(const QByteArray &block, const QString &field, QString *out);

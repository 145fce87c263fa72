#pragma once

#include <QString>

// The rejection value of every promise chain: what to show and the result code behind it.
struct YantoPromiseError
{
    QString text;
    int status = 0;
};

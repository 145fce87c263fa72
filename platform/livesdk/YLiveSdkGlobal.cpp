#include "iLive.h"

// The SDK object arrives with the relay client.
ilive::iLive *GetILive()
{
    return nullptr;
}

// The named character references the HTML converter resolves (Windows-1252 values).
#pragma once

#include "text/vel_htmlparserraw.h"

// The 137 entries, built once; case-sensitive.
const TNvpList& HtmlEntities();

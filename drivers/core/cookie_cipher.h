// Login cookie cipher: DES in ECB mode under the installation's COOKIE_KEY.
#pragma once

#include <string>

struct CookieContext {
    unsigned char key[8] = {};
    bool key_set = false;
};

#include "app/console.h"

namespace morvatix {

void say(Console console, const std::string& text)
{
    if (console.kept != nullptr) {
        console.kept->append(text);
    } else {
        std::fputs(text.c_str(), console.stream);
    }
}

void sayNamed(Console console, const char* before, const std::string& name)
{
    say(console, before + ("\"" + name + "\"\n"));
}

}  // namespace morvatix

/*
 * Creates the main window, runs the message loop and destroys the window before returning; -1
 * means it could not be made.
 */
#include "platform/ui/application.h"
#include "tools/lomax/lomax_form.h"

int main(int argc, char** argv) {
    WApplication::Initialize(&argc, argv);
    WApplication::SetName("Lomax");
    if (!lomax::CreateMainForm()) return -1;
    int code = WApplication::Run();
    lomax::DestroyMainForm();
    return code;
}

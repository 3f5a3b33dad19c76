// Stand-in for Outlook's automation server ("Outlook.Application"): it
// records the mail items it is given (MailModel.h) and sends nothing.
#include "platform/com/servers/MailModel.h"

namespace {

const std::vector<com::server::ServerClass>& classes() {
    static const std::vector<com::server::ServerClass> c = {
        {"Outlook.Application", [] { return mailmodel::InitialState(); },
         [](const com::server::SessionPtr& s) -> rt::ObjectPtr {
             com::server::ObjectName n;
             n.path = n.plain = QStringLiteral("Outlook.Application");
             return std::make_shared<mailmodel::Application>(s, n);
         }},
    };
    return c;
}

} // namespace

NCSUITE_SERVER(classes)

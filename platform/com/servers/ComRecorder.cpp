// The recording automation server: serves any class it is registered under
// (see platform/com/Recorder.h); every member answers, from the script or
// with a recording object.
#include "platform/com/Server.h"

namespace {

const std::vector<com::server::ServerClass>& classes() {
    static const std::vector<com::server::ServerClass> c = {
        {nullptr,
         {},
         [](const com::server::SessionPtr& s) -> rt::ObjectPtr {
             com::server::ObjectName n;
             n.path = n.plain = s->ClassName();
             return std::make_shared<com::server::RecordingObject>(s, n);
         }},
    };
    return c;
}

} // namespace

NCSUITE_SERVER(classes)

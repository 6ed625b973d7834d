// Writing the live channel's messages.
#include "LiveMessages.h"

#include "JsonWriter.h"
#include "PageText.h"

namespace pageexport {

namespace {

// {"channel":1,"type":"TYPE" and the object left open, for the members that follow.
JsonWriter messageOpening(std::string_view type) {
    JsonWriter json;
    json.open('{');
    json.key("channel");
    json.number(static_cast<std::size_t>(liveChannelVersion));
    json.key("type");
    json.string(type);
    return json;
}

// A message of `type` with nothing more in it.
std::string bareMessage(std::string_view type) {
    JsonWriter json = messageOpening(type);
    json.close('}');
    return json.take();
}

} // namespace

std::string placeMessage(const PresenterPlace& place, std::uint64_t revision) {
    JsonWriter json = messageOpening("place");
    json.key("revision");
    json.raw(std::to_string(revision));
    json.key("procedure");
    if (place.procedure) {
        // The page data names each procedure by this anchor and shows it by this name.
        json.string(percentEncoded(*place.procedure));
        json.key("name");
        json.string(shownText(*place.procedure));
    } else {
        json.raw("null");
        json.key("name");
        json.raw("null");
    }
    const bool shown = place.procedure && place.step;
    json.key("step");
    json.number(shown ? place.step->step : 0);
    json.key("steps");
    json.number(shown ? place.step->count : 0);
    json.key("running");
    json.raw(place.running ? "true" : "false");
    json.close('}');
    return json.take();
}

std::string pageDataMessage(std::string_view pageData, std::uint64_t revision) {
    JsonWriter json = messageOpening("page");
    json.key("revision");
    json.raw(std::to_string(revision));
    json.key("data");
    json.raw(pageData);
    json.close('}');
    return json.take();
}

std::string endedMessage() {
    return bareMessage("ended");
}

std::string fullMessage() {
    return bareMessage("full");
}

} // namespace pageexport

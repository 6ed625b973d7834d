// Writing the live channel's messages.
#include "LiveMessages.h"

#include "PageText.h"

namespace pageexport {

namespace {

// {"channel":1,"type":"TYPE" without its closing brace, for the members that follow.
std::string messageOpening(std::string_view type) {
    std::string message = "{\"channel\":" + std::to_string(liveChannelVersion) + ",\"type\":";
    appendJsonString(message, type);
    return message;
}

void appendMember(std::string& message, std::string_view name) {
    message += ',';
    appendJsonString(message, name);
    message += ':';
}

void appendNumber(std::string& message, std::string_view name, std::uint64_t value) {
    appendMember(message, name);
    message += std::to_string(value);
}

} // namespace

std::string placeMessage(const PresenterPlace& place, std::uint64_t revision) {
    std::string message = messageOpening("place");
    appendNumber(message, "revision", revision);
    appendMember(message, "procedure");
    if (place.procedure) {
        // The page data names each procedure by this anchor and shows it by this name.
        appendJsonString(message, percentEncoded(*place.procedure));
        appendMember(message, "name");
        appendJsonString(message, shownText(*place.procedure));
    } else {
        message += "null";
        appendMember(message, "name");
        message += "null";
    }
    const bool shown = place.procedure && place.step;
    appendNumber(message, "step", shown ? place.step->step : 0);
    appendNumber(message, "steps", shown ? place.step->count : 0);
    appendMember(message, "running");
    message += place.running ? "true" : "false";
    return message + '}';
}

std::string pageDataMessage(std::string_view pageData, std::uint64_t revision) {
    std::string message = messageOpening("page");
    message.reserve(message.size() + pageData.size() + 48);
    appendNumber(message, "revision", revision);
    appendMember(message, "data");
    message += pageData;
    return message + '}';
}

std::string endedMessage() {
    return messageOpening("ended") + '}';
}

std::string fullMessage() {
    return messageOpening("full") + '}';
}

} // namespace pageexport

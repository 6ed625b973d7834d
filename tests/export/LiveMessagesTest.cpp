// The live channel's messages: valid JSON, the channel's version, names as the page data has them.
#include "export/LiveMessages.h"

#include "export/PageText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <gtest/gtest.h>

#include <string>

namespace {

using pageexport::PresenterPlace;
using sourcepane::StepPosition;

QJsonObject parsed(const std::string& message) {
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(message), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << message;
    EXPECT_TRUE(document.isObject()) << message;
    return document.object();
}

TEST(LiveMessagesTest, EveryMessageNamesTheChannelVersionAndItsType) {
    const std::string data = R"({"title":"T","procedures":[]})";
    const struct {
        std::string message;
        const char* type;
    } messages[] = {
        {pageexport::placeMessage({}, 1), "place"},
        {pageexport::pageDataMessage(data, 2), "page"},
        {pageexport::endedMessage(), "ended"},
        {pageexport::fullMessage(), "full"},
    };
    for (const auto& [message, type] : messages) {
        const QJsonObject object = parsed(message);
        EXPECT_EQ(object.value("channel").toInt(), pageexport::liveChannelVersion) << message;
        EXPECT_EQ(object.value("type").toString().toStdString(), type) << message;
        // The version comes first, so a reader can tell the form before reading the rest.
        EXPECT_EQ(message.rfind("{\"channel\":", 0), 0U) << message;
    }
}

TEST(LiveMessagesTest, PlaceNamesTheProcedureByItsAnchorAndShowsItsName) {
    // A name holding what the page data writes otherwise: "/", "#", an escape, a quote, "<".
    const std::string name = "Sw\"ap/#<\x1b";
    const QJsonObject object =
        parsed(pageexport::placeMessage({name, StepPosition{4, 5}, true}, 3));
    EXPECT_EQ(object.value("revision").toInt(), 3);
    EXPECT_EQ(object.value("procedure").toString().toStdString(), pageexport::percentEncoded(name));
    EXPECT_EQ(object.value("name").toString().toStdString(), pageexport::shownText(name));
    EXPECT_EQ(object.value("step").toInt(), 4);
    EXPECT_EQ(object.value("steps").toInt(), 5);
    EXPECT_TRUE(object.value("running").toBool());
    // Inside a page's script, no message can close the element.
    EXPECT_EQ(pageexport::placeMessage({name, StepPosition{4, 5}, true}, 3).find('<'),
              std::string::npos);
}

TEST(LiveMessagesTest, PlaceWithoutAProcedureOrARegion) {
    const QJsonObject none = parsed(pageexport::placeMessage({}, 1));
    EXPECT_TRUE(none.value("procedure").isNull());
    EXPECT_TRUE(none.value("name").isNull());
    EXPECT_EQ(none.value("step").toInt(), 0);
    EXPECT_EQ(none.value("steps").toInt(), 0);
    EXPECT_FALSE(none.value("running").toBool());
    // A procedure with no region: named, at no step.
    const QJsonObject empty = parsed(pageexport::placeMessage({"Empty", std::nullopt, false}, 1));
    EXPECT_EQ(empty.value("procedure").toString(), "Empty");
    EXPECT_EQ(empty.value("step").toInt(), 0);
    EXPECT_EQ(empty.value("steps").toInt(), 0);
}

TEST(LiveMessagesTest, PageMessageCarriesTheDataAsItIs) {
    const std::string data = R"({"title":"Walk","procedures":[{"name":"P"}]})";
    const QJsonObject object = parsed(pageexport::pageDataMessage(data, 7));
    EXPECT_EQ(object.value("revision").toInt(), 7);
    EXPECT_EQ(object.value("data").toObject(), parsed(data));
}

} // namespace

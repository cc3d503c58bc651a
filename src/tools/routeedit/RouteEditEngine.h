#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "AdapterList.h"
#include "Error.h"
#include "IpHelper.h"
#include "RouteListRow.h"
#include "UiServices.h"

// The Route Edit page's work: the route list with each route's interface address and
// adapter, and Add, Change and Remove on the system's routing table with their checks.
// Everything runs at once on the caller's thread; what the user is to be told comes
// back as messages, in the order they are to be shown. A change may wait minutes for an
// administrator's password, so it comes in two steps: the checks make a Request on the
// caller's thread, and Send, which touches nothing but the IP helper, may run on another.
class RouteEditEngine {
  public:
    // The field that gets the focus after a message about it.
    enum class Field { None, Destination, Netmask, Gateway };

    enum class Action { Add, Change, Remove };

    // The texts the user typed, and the check box "Use default interface index and metric".
    struct Fields {
        QString destination;
        QString netmask;
        QString gateway;
        QString interfaceIndex;
        QString metric;
        bool useDefault = true;
    };

    // A message box: the text, or the system's text of `error` when it is set.
    struct Message {
        QString text;
        Error error;
        UiServices::Icon icon = UiServices::Icon::Error;
        Field focus = Field::None;

        bool IsFailure() const { return icon != UiServices::Icon::Information; }
    };

    struct Outcome {
        std::vector<Message> messages;
        bool tableChanged = false;  // the list no longer shows the table
    };

    // A checked Add, Change or Remove. Add: the route to make. Change: the destination,
    // mask and gateway of the routes to change, with the interface index and metric to
    // give them (0 keeps what they have). Remove: the destination of the routes to delete.
    struct Request {
        Action action = Action::Add;
        IpHelper::RouteRow route;
    };

    // Reads the route table, the address table and the adapter list, once each, and
    // makes the rows, sorted by the text of the destination. On an error the rows are
    // empty and the error is the route table's.
    Error Refresh();
    const std::vector<RouteListRow>& Rows() const { return rows_; }

    // The first failed check of the three address fields, in the page's order; nothing
    // when all pass.
    static std::optional<Message> Validate(const Fields& fields);
    // The Interface Index and Metric fields: decimal, or hexadecimal after "0x" as the
    // list puts an index there; the leading digits count, and a text that starts with
    // none reads as 0.
    static uint32_t ReadNumber(const QString& text);

    // The checks of Add or Change (Validate), then the request that `fields` make. A
    // failed check comes back instead, and `request` is left as it was.
    static std::optional<Message> MakeRequest(Action action, const Fields& fields, Request& request);
    // Remove of every route to `destination` (dotted text).
    static Request RemoveRequest(const QString& destination);
    // Carries the request out on the system's routing table.
    static Outcome Send(const Request& request);

    // The two steps at once.
    static Outcome Add(const Fields& fields);
    static Outcome Change(const Fields& fields);
    static Outcome Remove(const QString& destination);

  private:
    std::vector<RouteListRow> rows_;
    AdapterList adapters_;
};

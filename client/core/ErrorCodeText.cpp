// CAppContext::ErrorCodeText: texts of the cloud service's result codes, a fixed table of
// translation keys (without a context prefix) shown in the current language; a code the table
// lacks gets the fallback.
#include "core/AppContext.h"
#include "core/InitLanguage.h"

#include <algorithm>
#include <iterator>

namespace {

// A row pairs one result code with its translation key. The rows must stay in strictly rising
// order of code, because ErrorCodeText finds them by binary search and nothing checks the order: a
// misplaced row can be missed itself or hide others, and those codes then get the fallback. The
// order is numeric, so 80022 belongs after 8020 and before 100032.
struct CloudResultRow
{
    // Must be unique in the table: of two rows with the same code the search returns the first,
    // and the second is never shown. Gaps are fine; 1007 to 1099, for one, have no rows.
    int code;
    // The key handed to TranslateText, so a change of spelling, capitals or punctuation here needs
    // the same change in the translations. That goes for spacing too, as after the comma in
    // "Authentication error,please log in again". Codes may share one text, as 1002 and 2200 do
    // with "User not exist"; they then share its translation, and the text alone does not tell
    // which code came in.
    const char* text;
};

// Sorted by code.
const CloudResultRow kCloudResults[] = {
    {0, "Success"},
    {201, "Open log file failed"},
    {1001, "Authentication error,please log in again"},
    {1002, "User not exist"},
    {1003, "Your computer time gravely deviates from the standard time, please retry after adjustment"},
    {1004, "The username and password do not match, please try again"},
    {1005, "Logged in elsewhere"},
    {1006, "App type error"},
    {1100, "Password could not be less than 6 letters"},
    {2000, "Incorrect data type"},
    {2001, "Command parameter error"},
    {2002, "Body parameter error"},
    {2003, "Body to array error"},
    {2004, "Lack ID parameter"},
    {2005, "Lack page parameter"},
    {2006, "Page parameter must be bigger than 0"},
    {2007, "Lack page size parameter"},
    {2008, "Page size parameter must be bigger than 0"},
    {2009, "Page or page size parameter must be bigger than 0"},
    {2010, "Lack port parameter"},
    {2011, "Platform data error"},
    {2012, "Code type error"},
    {2100, "Core code error"},
    {2101, "Incorrect email format"},
    {2102, "Invalid mobile number"},
    {2103, "Fail to send activate email, please check email address again"},
    {2104, "Fail to send activate message,please try again later"},
    {2105, "Already activated"},
    {2150, "Incorrect verification code"},
    {2151, "Edit error"},
    {2152, "Already registered"},
    {2200, "User not exist"},
    {2201, "Submit failed"},
    {2222, "cloud_info service is expired"},
    {2250, "Incorrect verification code"},
    {2251, "Verification code expired, please request again"},
    {2300, "Platform error,please try again later"},
    {2350, "Account not exist"},
    {2351, "Account not valid"},
    {2352, "Incorrect password"},
    {2400, "Lack necessary parameter in share"},
    {2450, "Lack necessary parameter in service"},
    {2500, "Agent user name and password not match"},
    {2501, "Agent status invalid"},
    {2502, "Chip code error"},
    {2503, "Scheme code error"},
    {2504, "Product code error"},
    {2505, "Agent not exist"},
    {2550, "Fail to obtain device, cannot check ROM"},
    {2600, "Agent user not exist"},
    {2601, "Agent status invalid"},
    {2650, "Latest version already"},
    {2700, "Message push setting"},
    {2750, "Corresponding order not found"},
    {2751, "Already solved"},
    {2752, "Service expired"},
    {2800, "Price not obtained"},
    {2850, "Device info not match"},
    {2851, "Cloud storage can not open"},
    {2852, "Corresponding service not found"},
    {2853, "Service degraded"},
    {2854, "currency conflict"},
    {2890, "Cloud storage can not open"},
    {2891, "Order not found"},
    {2892, "Service not found"},
    {5001, "Device ID not exist"},
    {5002, "No service information"},
    {5003, "Fail to follow"},
    {5004, "Already followed"},
    {5005, "Not followed,cannot cancel"},
    {5006, "Already added"},
    {5007, "Failed as you are not device owner"},
    {5008, "Not shared, cannot cancel"},
    {5009, "Already public shared"},
    {5010, "Already shared"},
    {5011, "Service not opened,cannot close"},
    {5012, "No device yet, cannot check ROM"},
    {5013, "Fail to obtain device information,cannot check ROM"},
    {5014, "Fail to obtain product code, cannot check ROM"},
    {5015, "Latest ROM already"},
    {5016, "No product information"},
    {5017, "No manufacturer information"},
    {5018, "Fail to obtain device information,cannot check ROM"},
    {5019, "Fail to set device active time"},
    {7006, "Device ID not exist"},
    {7007, "Centre device ID not exist"},
    {7008, "Query error"},
    {7012, "This Scenario not exist"},
    {7013, "Device info not found"},
    {7016, "New scenario device error"},
    {7018, "Scenario device replacement error"},
    {7022, "Pushing message not exist"},
    {7023, "Specified scenarios not exist"},
    {7024, "Incorrect message pushing value"},
    {7025, "Bell reporting query error"},
    {7026, "Corresponding scenarios query error"},
    {7027, "Scenarios replacement error"},
    {7036, "Specified scenarios not exist"},
    {7037, "Device status error"},
    {7043, "Status query error"},
    {7044, "Device IDS request error"},
    {7045, "Request scenarios error"},
    {7062, "Parameter transmission error"},
    {7082, "Parameter transmission error"},
    {8000, "Invalid access parameter"},
    {8001, "Fail to resolute domain name,please check network"},
    {8002, "Unsupported operation"},
    {8003, "Unknown error"},
    {8004, "Fail to connect server, please log in again"},
    {8005, "Fail to connect network"},
    {8006, "Test error,please check network"},
    {8007, "Invalid test data"},
    {8008, "Fail to upload test data"},
    {8009, "Connection time-out,please try again"},
    {8010, "Network error-8010"},
    {8011, "Network error-8011"},
    {8012, "Network error-8012"},
    {8013, "Network error-8013"},
    {8014, "Network error-8014"},
    {8015, "Network error-8015"},
    {8016, "Incorrect username/password"},
    {8017, "Network error-8017"},
    {8018, "Network error-8018"},
    {8019, "Network error-8019"},
    {8020, "Network error-8020"},
    {80022, "User account or password wrong"},
    {100032, "Safe guard plan not exist"},
};

}  // namespace

// Takes any int. A known code yields its text without the number; only the fallback shows the
// code, so 1007 gives the translated "Unknow error" followed by "(1007)". The translation is
// filled in before the number, so it must hold no place marker such as "%1" of its own, or the
// number would land there.
QString CAppContext::ErrorCodeText(int code)
{
    // Serves both as the upper bound of the search and as its mark for "no such row".
    const auto end = std::end(kCloudResults);
    // Finds the first row whose code is not below the one asked for: 2105 stops at its own row,
    // 2106 at the row of 2150. lower_bound passes the row first and the searched value second,
    // hence the lambda's two different parameter types.
    const auto it = std::lower_bound(std::begin(kCloudResults), end, code,
                                     [](const CloudResultRow& r, int c) { return r.code < c; });
    // The search gives the place where the code would stand, so equality still has to be checked:
    // 1007 stops at 1100 and -1 at 0, and both go to the fallback. The end test must come first,
    // since a code above the last row, such as 100033, yields end, which must not be dereferenced.
    if (it != end && it->code == code)
        return TranslateText(QString::fromUtf8(it->text));
    // The fallback key is spelt "Unknow error"; 8003 has the different key "Unknown error".
    return QStringLiteral("%1(%2)").arg(TranslateText(QStringLiteral("Unknow error"))).arg(code);
}

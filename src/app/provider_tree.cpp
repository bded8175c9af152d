#include "app/provider_tree.h"

#include <algorithm>
#include <stdexcept>

namespace qpos {

namespace {
constexpr auto P = ProviderKind::plain;
constexpr auto N = ProviderKind::changeNotifier;
constexpr auto V = ProviderKind::proxy;

// Stand-ins of the parts not built yet. The shop-type modules, sales
// history, stock transfers, backend sync and the local-network host
// come with their own subsystems; until then these entries hold nothing (or
// the named stand-in) and no screen asks for them.
constexpr std::string_view kNotBuilt = "nothing yet";
constexpr std::string_view kLocalHostStandIn = "NoLocalHostControl (the local-network host is off)";
constexpr std::string_view kSyncStandIn = "BackendSyncViewModel without a sync cycle (offline, not syncing)";
constexpr std::string_view kSerialsOnly = "ElectronicsSerialRepository (serial numbers at payment only)";

constexpr std::array<ProviderEntry, 50> kEntries{{
    {0, "AppDatabase", P, {}},
    {1, "SessionService", P, {}},
    {2, "CashDrawerService", P, {}},
    // Sign-in and the user store are UserRepository and LoginService here.
    {3, "AuthRepository", P, {}},
    {4, "ProductRepository", P, {}},
    {5, "TransactionRepository", P, {}},
    {6, "CashierShiftRepository", P, {}},
    {7, "CustomerRepository", P, {}},
    {8, "CoffeeShopRepository", P, kNotBuilt},
    {9, "LaundryRepository", P, kNotBuilt},
    {10, "ElectronicsRepository", P, kSerialsOnly},
    {11, "InventoryRepository", P, {}},
    {12, "StockTransferRepository", P, kNotBuilt},
    {13, "ExpiryRepository", P, {}},
    {14, "PurchaseOrderRepository", P, {}},
    {15, "ReceivingRepository", P, {}},
    {16, "SupplierLedgerRepository", P, {}},
    {17, "InventoryAlertService", P, {}},
    {18, "SettingsRepository", P, {}},
    {19, "DashboardRepository", P, {}},
    {20, "ComplianceConfigurationService", P, {}},
    {21, "AuditTrailService", P, {}},
    {22, "RolePermissionService", P, {}},
    {23, "BranchTerminalService", P, {}},
    {24, "ReprintControlService", P, {}},
    {25, "OfflineComplianceService", P, {}},
    {26, "BackupService", P, {}},
    {27, "QaTestDataService", P, {}},
    {28, "BluetoothPrinterService", P, {}},
    {29, "CustomerUxPreferences", N, {}},
    {30, "KdsLocalNetworkService", N, kLocalHostStandIn},
    {31, "AppRefreshController", N, {}},
    {32, "AuthViewModel", V, {}},
    {33, "CashierShiftViewModel", V, {}},
    {34, "SettingsViewModel", V, {}},
    {35, "ComplianceConfigurationViewModel", V, {}},
    {36, "ExpiryViewModel", V, {}},
    {37, "BackendSyncViewModel", V, kSyncStandIn},
    {38, "ProductViewModel", V, {}},
    {39, "CustomerViewModel", V, {}},
    {40, "CoffeeShopViewModel", V, kNotBuilt},
    {41, "LaundryViewModel", V, kNotBuilt},
    {42, "InventoryViewModel", V, {}},
    {43, "PurchaseOrderViewModel", V, {}},
    {44, "ReceivingViewModel", V, {}},
    {45, "SupplierLedgerViewModel", V, {}},
    {46, "DashboardViewModel", V, {}},
    {47, "PosViewModel", V, {}},
    {48, "SalesViewModel", V, {}},
    {49, "KitchenViewModel", V, kNotBuilt},
}};
}  // namespace

const std::array<ProviderEntry, 50>& providerEntries() { return kEntries; }

std::vector<ProviderEntry> placeholderEntries() {
    std::vector<ProviderEntry> out;
    std::copy_if(kEntries.begin(), kEntries.end(), std::back_inserter(out),
                 [](const ProviderEntry& e) { return !e.standIn.empty(); });
    return out;
}

std::optional<ProviderEntry> providerEntry(std::string_view type) {
    for (const auto& e : kEntries)
        if (e.type == type) return e;
    return std::nullopt;
}

void ProxyEntries::made(std::string_view type) {
    const auto entry = providerEntry(type);
    if (!entry || entry->kind != ProviderKind::proxy) throw std::logic_error("not a view model entry");
    if (isMade(type)) return;
    const auto at = std::find_if(made_.begin(), made_.end(), [&](const Made& m) { return m.index > entry->index; });
    made_.insert(at, Made{entry->index, entry->type});
}

bool ProxyEntries::isMade(std::string_view type) const {
    return std::any_of(made_.begin(), made_.end(), [&](const Made& m) { return m.type == type; });
}

QStringList ProxyEntries::madeTypes() const {
    QStringList out;
    for (const auto& m : made_) out << QString::fromUtf8(m.type.data(), qsizetype(m.type.size()));
    return out;
}

}  // namespace qpos

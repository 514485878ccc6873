// Helpers shared by the user database's files.
#pragma once

#include "learning/qv_user_database.h"

// The database's pool for the scope, popped on every path.
class QVPoolScope {
  public:
    QVPoolScope() { QVUserDatabase::PushMemoryPool(); }
    ~QVPoolScope() { QVUserDatabase::PopMemoryPool(); }
    QVPoolScope(const QVPoolScope&) = delete;
    QVPoolScope& operator=(const QVPoolScope&) = delete;
};

constexpr const char* QV_CONTAINER_USER = "User";
constexpr const char* QV_CONTAINER_CURRICULUM = "Curriculum";
constexpr const char* QV_CONTAINER_PRODUCTS = "Products";
constexpr const char* QV_CONTAINER_LOG = "Log";

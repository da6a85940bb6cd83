// RepositoryConnection: the second connection, to the repository database.
#pragma once

struct RepositoryConnection {
};

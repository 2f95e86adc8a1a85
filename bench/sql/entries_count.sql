-- The "total" that GET /api/time-entries reports next to every page: all entries the caller may see,
-- which for an owner is every entry of the workspace.
SELECT COUNT(*) FROM time_entries e WHERE e.workspace_id = :workspace_id;

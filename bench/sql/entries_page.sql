-- The first page of GET /api/time-entries?limit=50 for an owner, without its total: the newest 50
-- entries of the workspace with their projects, then the tags of those 50 entries.
SELECT e.id, e.workspace_id, e.user_id, e.description, e.project_id, e.billable, e.start_time, e.end_time,
       p.name, p.color, p.client_id
FROM time_entries e LEFT JOIN projects p ON p.id = e.project_id
WHERE e.workspace_id = :workspace_id
ORDER BY e.start_time DESC, e.id DESC
LIMIT 50;

SELECT x.entry_id, t.id, t.name, t.color
FROM time_entry_tags x JOIN tags t ON t.id = x.tag_id
WHERE x.entry_id IN (SELECT e.id FROM time_entries e WHERE e.workspace_id = :workspace_id
                     ORDER BY e.start_time DESC, e.id DESC LIMIT 50)
ORDER BY lower(t.name), t.id;

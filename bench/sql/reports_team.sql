-- What GET /api/workspaces/:id/dashboard answers to the owner: recorded time of today, this week, this
-- month and the last seven days (one window holding them all) per local day of Europe/Prague, member and
-- project; the running timers; the members.

-- 1. Day, member and project.
SELECT 'p', (e.start_time + :offset_team) / 86400000 AS day, e.user_id, e.project_id, p.name, p.color,
       SUM((e.end_time - e.start_time) / 1000)
FROM time_entries e LEFT JOIN projects p ON p.id = e.project_id
WHERE e.workspace_id = :workspace_id AND e.start_time >= :team_from_ms AND e.start_time < :summary_to_ms
  AND e.end_time IS NOT NULL
GROUP BY 2, 3, 4, 5, 6;

-- 2. The members' running timers in this workspace.
SELECT 'r', e.user_id, u.name, p.name, p.color, e.description, e.start_time
FROM workspace_members m JOIN time_entries e ON e.user_id = m.user_id AND e.end_time IS NULL
  JOIN users u ON u.id = e.user_id LEFT JOIN projects p ON p.id = e.project_id
WHERE m.workspace_id = :workspace_id AND e.workspace_id = :workspace_id;

-- 3. The members.
SELECT 'm', u.id, u.name, u.email
FROM workspace_members m JOIN users u ON u.id = m.user_id
WHERE m.workspace_id = :workspace_id;

-- What GET /api/reports/calendar?year=&month= answers for the owner's whole workspace: recorded and planned
-- time of this month per local day of Europe/Prague and project.

-- 1. Recorded time per day and project (a running entry counts, with no seconds).
SELECT 'p', (e.start_time + :offset_month) / 86400000 AS day, e.project_id, p.name, p.color,
       SUM(CASE WHEN e.end_time IS NULL THEN 0 ELSE (e.end_time - e.start_time) / 1000 END), COUNT(*)
FROM time_entries e LEFT JOIN projects p ON p.id = e.project_id
WHERE e.workspace_id = :workspace_id AND e.start_time >= :month_from_ms AND e.start_time < :month_to_ms
GROUP BY 2, 3, 4, 5;

-- 2. Planned time per day and project.
SELECT 's', (s.start_time + :offset_month) / 86400000 AS day, s.project_id, p.name, p.color,
       SUM((s.end_time - s.start_time) / 1000), COUNT(*)
FROM scheduled_entries s LEFT JOIN projects p ON p.id = s.project_id
WHERE s.workspace_id = :workspace_id AND s.start_time >= :month_from_ms AND s.start_time < :month_to_ms
GROUP BY 2, 3, 4, 5;
